# The shell: single instance, placement, accelerators, start-up and shut-down.
add_library(chronomap_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/accelerators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accelerators.h
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement.h
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell.h
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.h
)
set_target_properties(chronomap_app PROPERTIES AUTOMOC ON)
target_include_directories(chronomap_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(chronomap_app PUBLIC chronomap_platform chronomap_resources Qt6::Widgets)

# The program itself; built once the main window's library exists.
if(TARGET chronomap_mainwindow)
  add_executable(chronomap ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  set_target_properties(chronomap PROPERTIES AUTOMOC ON)
  target_link_libraries(chronomap PRIVATE chronomap_app chronomap_mainwindow)
endif()
