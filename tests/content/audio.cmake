# The sound effects and the music in the built data tree.
brassy_add_gtest(NAME AudioTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AudioTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/AudioTestMusic.cpp
  LABELS content)
if(TARGET content)
  add_dependencies(AudioTest content)
endif()
