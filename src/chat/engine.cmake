# The conversation engine: rows, the exchange, its bookkeeping, the input bar, image attachments.
target_sources(quillora_chat PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/message_row.h ${CMAKE_CURRENT_LIST_DIR}/message_row.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_list_model.h ${CMAKE_CURRENT_LIST_DIR}/message_list_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange_bookkeeping.h ${CMAKE_CURRENT_LIST_DIR}/exchange_bookkeeping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_attachment.h ${CMAKE_CURRENT_LIST_DIR}/image_attachment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_bar.h ${CMAKE_CURRENT_LIST_DIR}/input_bar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/view_model.h ${CMAKE_CURRENT_LIST_DIR}/view_model.cpp
)
target_link_libraries(quillora_chat PUBLIC quillora_bots quillora_store quillora_modelapi quillora_server
                      quillora_hud Qt6::Gui QCoro6::Core)
