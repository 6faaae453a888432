# Menu 102, accelerator table 103, icon 110 and the help document.
add_library(chronomap_resources STATIC
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu.h
  ${CMAKE_CURRENT_LIST_DIR}/shell.h
)
target_include_directories(chronomap_resources PUBLIC ${PROJECT_SOURCE_DIR})

# The icon and the help document, compiled in. A static library would let the
# linker drop their unreferenced registration, so every program that links
# chronomap_resources gets the object file itself.
add_library(chronomap_shell_rcc OBJECT ${CMAKE_CURRENT_LIST_DIR}/shell.qrc)
set_target_properties(chronomap_shell_rcc PROPERTIES AUTORCC ON)
target_link_libraries(chronomap_shell_rcc PRIVATE Qt6::Core)
add_dependencies(chronomap_resources chronomap_shell_rcc)
target_sources(chronomap_resources INTERFACE $<TARGET_OBJECTS:chronomap_shell_rcc>)
target_link_libraries(chronomap_resources INTERFACE Qt6::Core)
