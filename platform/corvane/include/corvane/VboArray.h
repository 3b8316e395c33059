// Buffer objects of the display data, made in the host view's current OpenGL context. Every
// live buffer id is a key of m_display_vbo_number_table (DataModelGlobals.h). Without a
// current context nothing is made and no OpenGL call is issued.
#pragma once

#include <cstddef>

/// The buffer-object test of the current context (glIsBuffer: 1 when the id names a buffer);
/// null until LoadVboEntryPoints finds a current context. Callers check it before calling.
extern unsigned char (*lpfnGLIsBufferARB)(unsigned int id);
/// The buffer-object binding of the current context (glBindBuffer: target, id; id 0 unbinds);
/// null until LoadVboEntryPoints finds a current context. Callers check it before calling.
extern void (*lpfnGLBindBufferARB)(unsigned int target, unsigned int id);

/// Looks up the buffer-object entry points (both of them); the host calls it once its view's
/// context is current. False, with the entry points null, when no context is current.
bool LoadVboEntryPoints();

/// A new buffer object bound to `target` (GL_ARRAY_BUFFER, 34962) holding `byteSize` bytes of
/// `data`, with the usage hint `usage` (GL_STATIC_DRAW, 35044); the target's binding is
/// cleared afterwards. Returns its id, entered in m_display_vbo_number_table; 0 (nothing made
/// or entered) without a current context or when the context refuses the buffer.
unsigned int GenVboArray(unsigned int target, std::ptrdiff_t byteSize, const void* data,
                         unsigned int usage);

/// Deletes buffer `id` in the current context (without one, only the bookkeeping changes)
/// and, unless `keepInTable`, removes the id from m_display_vbo_number_table. Id 0 does
/// nothing.
void DestroyVboArray(unsigned int id, bool keepInTable);

/// True when an OpenGL context is current on this thread.
bool IsGLContextCurrent();
