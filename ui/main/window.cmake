# The main window: its children, the list's view and rows, and the commands.
add_library(chronomap_mainwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_window.h
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state.h
  ${CMAKE_CURRENT_LIST_DIR}/layout.h
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_view.h
  ${CMAKE_CURRENT_LIST_DIR}/list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/row_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_text.h
  ${CMAKE_CURRENT_LIST_DIR}/row_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_filters.h
  ${CMAKE_CURRENT_LIST_DIR}/key_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_ahead_box.h
  ${CMAKE_CURRENT_LIST_DIR}/type_ahead_box.cpp
)
set_target_properties(chronomap_mainwindow PROPERTIES AUTOMOC ON)
target_link_libraries(chronomap_mainwindow PUBLIC
  chronomap_listmodel chronomap_store chronomap_zone chronomap_platform
  chronomap_resources chronomap_dialogs Qt6::Widgets)
