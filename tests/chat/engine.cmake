# Tests of the conversation engine.
quillora_add_test(tst_exchange_bookkeeping SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exchange_bookkeeping.cpp
                  LIBS quillora_chat)
quillora_add_test(tst_view_model
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/server_base.cpp
                  LIBS quillora_chat quillora_testsupport)
