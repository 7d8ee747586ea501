# The bitmap fonts in the built data tree.
brassy_add_gtest(NAME FontTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FontTest.cpp
  LABELS content)
if(TARGET content)
  add_dependencies(FontTest content)
endif()

# The same fonts through the game's own loader, once the graphics library has it.
if(TARGET kestrel_graphics AND EXISTS ${CMAKE_SOURCE_DIR}/src/graphics/Font.cpp)
  brassy_add_gtest(NAME FontLoadTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FontTestLoad.cpp
    LIBS kestrel_graphics
    LABELS content)
  if(TARGET content)
    add_dependencies(FontLoadTest content)
  endif()
endif()
