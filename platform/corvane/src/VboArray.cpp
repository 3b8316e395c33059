#include "corvane/VboArray.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "corvane/DataModelGlobals.h"

unsigned char (*lpfnGLIsBufferARB)(unsigned int) = nullptr;
void (*lpfnGLBindBufferARB)(unsigned int, unsigned int) = nullptr;

bool IsGLContextCurrent() {
    // Every OpenGL implementation answers null here while no context is current.
    return glGetString(GL_VERSION) != nullptr;
}

bool LoadVboEntryPoints() {
    const bool current = IsGLContextCurrent();
    lpfnGLIsBufferARB = current ? &glIsBuffer : nullptr;
    lpfnGLBindBufferARB = current ? &glBindBuffer : nullptr;
    return current;
}

unsigned int GenVboArray(unsigned int target, std::ptrdiff_t byteSize, const void* data,
                         unsigned int usage) {
    if (!IsGLContextCurrent() || byteSize < 0) return 0;
    // Earlier errors of the host's drawing must not be taken for this buffer's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLuint id = 0;
    glGenBuffers(1, &id);
    if (id == 0) return 0;
    glBindBuffer(target, id);
    glBufferData(target, byteSize, data, usage);
    const bool stored = glGetError() == GL_NO_ERROR;
    glBindBuffer(target, 0);
    if (!stored) {
        glDeleteBuffers(1, &id);
        return 0;
    }
    if (!m_display_vbo_number_table)
        m_display_vbo_number_table = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(m_display_vbo_number_table, GUINT_TO_POINTER(id));
    return id;
}

void DestroyVboArray(unsigned int id, bool keepInTable) {
    if (id == 0) return;
    if (IsGLContextCurrent()) {
        const GLuint name = id;
        glDeleteBuffers(1, &name);
    }
    if (!keepInTable && m_display_vbo_number_table)
        g_hash_table_remove(m_display_vbo_number_table, GUINT_TO_POINTER(id));
}
