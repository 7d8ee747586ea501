# The configuration file and the high-score table. Their own library so their
# suites build without the screens; the game library takes them in.
add_library(brassy_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Score.cpp)
brassy_layer(brassy_data app)
target_link_libraries(brassy_data PUBLIC kestrel_util kestrel_input kestrel_platform)
target_link_libraries(brassy_game PUBLIC brassy_data)
