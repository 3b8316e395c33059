# Outside libraries from Debian's packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GTS REQUIRED IMPORTED_TARGET gts)
find_package(OpenMP REQUIRED)
find_package(Threads REQUIRED)

find_path(ANN_INCLUDE_DIR ANN/ANN.h REQUIRED)
find_library(ANN_LIBRARY ann REQUIRED)
add_library(ANN::ANN UNKNOWN IMPORTED)
set_target_properties(ANN::ANN PROPERTIES IMPORTED_LOCATION ${ANN_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${ANN_INCLUDE_DIR})

find_path(TETGEN_INCLUDE_DIR tetgen.h REQUIRED)
find_library(TETGEN_LIBRARY tet REQUIRED)
add_library(TetGen::TetGen UNKNOWN IMPORTED)
set_target_properties(TetGen::TetGen PROPERTIES IMPORTED_LOCATION ${TETGEN_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${TETGEN_INCLUDE_DIR}
                      INTERFACE_COMPILE_DEFINITIONS TETLIBRARY)

find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_library(OSMESA_LIBRARY OSMesa REQUIRED)
find_library(GLU_LIBRARY GLU REQUIRED)
find_package(PNG REQUIRED)

# Open CASCADE and CGAL are looked up by the areas that use them, so a build of the
# mesh side alone does not pay for them.
# Open CASCADE's targets carry no include folder: every user gets it as a system include.
macro(molvex_find_occt)
  if(NOT OpenCASCADE_FOUND)
    find_package(OpenCASCADE REQUIRED)
  endif()
  include_directories(SYSTEM ${OpenCASCADE_INCLUDE_DIR})
endmacro()
macro(molvex_find_cgal)
  if(NOT CGAL_FOUND)
    find_package(CGAL REQUIRED)
  endif()
endmacro()
