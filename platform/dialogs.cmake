# Modal dialogs built from the templates of resources/.
add_library(chronomap_platform_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_builder.h
)
set_target_properties(chronomap_platform_dialogs PROPERTIES AUTOMOC ON)
target_include_directories(chronomap_platform_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(chronomap_platform_dialogs
  PUBLIC Qt6::Widgets chronomap_dialog_templates
  PRIVATE chronomap_platform
)
