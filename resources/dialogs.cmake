# Dialog templates 101, 104 and 108: plain tables, no Qt.
add_library(chronomap_dialog_templates STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog_templates.cpp
)
target_include_directories(chronomap_dialog_templates PUBLIC ${PROJECT_SOURCE_DIR})
