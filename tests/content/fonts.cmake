# The bitmap fonts in the built data tree.
brassy_add_gtest(NAME FontTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FontTest.cpp
  LABELS content)
if(TARGET content)
  add_dependencies(FontTest content)
endif()
