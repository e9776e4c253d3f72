# Tests of the conversation engine.
quillora_add_test(tst_exchange_bookkeeping SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exchange_bookkeeping.cpp
                  LIBS quillora_chat)
quillora_add_test(tst_view_model
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/server_base.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/tls_relay.h ${CMAKE_CURRENT_LIST_DIR}/tls_relay.cpp
                  LIBS quillora_chat quillora_testsupport)
target_compile_definitions(tst_view_model PRIVATE QUILLORA_ENGINE_DATA="${CMAKE_CURRENT_LIST_DIR}/engine_data")
quillora_add_test(tst_view_model_speech SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_view_model_speech.cpp
                  LIBS quillora_chat quillora_testsupport Qt6::HttpServer)
quillora_add_test(tst_image_attachment SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_image_attachment.cpp
                  LIBS quillora_chat)
quillora_add_test(tst_message_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_message_rows.cpp LIBS quillora_chat)
