# The sound effects and the music in the built data tree, read by our own
# checks and by the sound layer's loaders.
if(TARGET kestrel_sound)
  brassy_add_gtest(NAME AudioTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AudioTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/AudioTestMusic.cpp
    LIBS kestrel_sound
    LABELS content)
  if(TARGET content)
    add_dependencies(AudioTest content)
  endif()
endif()
