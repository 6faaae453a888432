# Screen, message boxes, fonts, 8-bit text, the 3-D look and the help viewer.
add_library(chronomap_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ctl3d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctl3d.h
  ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fonts.h
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help.h
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.h
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen.h
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.h
)
set_target_properties(chronomap_platform PROPERTIES AUTOMOC ON)
target_include_directories(chronomap_platform PUBLIC ${PROJECT_SOURCE_DIR})
# The help viewer shows the document built into chronomap_resources.
target_link_libraries(chronomap_platform PUBLIC Qt6::Widgets chronomap_resources chronomap_zone)
