# chronomap-list: what the main window shows, as text. No Qt.
add_executable(chronomap-list ${CMAKE_CURRENT_LIST_DIR}/chronomap_list.cpp)
target_link_libraries(chronomap-list PRIVATE chronomap_store chronomap_listmodel chronomap_zone)
