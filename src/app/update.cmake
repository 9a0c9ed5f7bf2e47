# marovane_update: the update offer and the hand-over to the updater program, which is built in
# updater/ and carried inside the client as the resource ":/marovane/updater".
add_library(marovane_update STATIC ${CMAKE_CURRENT_LIST_DIR}/UpdateOffer.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateOffer.h)
target_include_directories(marovane_update PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(marovane_update PUBLIC marovane_common)

# The resource list names the built updater; rcc runs again whenever the updater is rebuilt.
set(marovane_updater_qrc ${CMAKE_CURRENT_BINARY_DIR}/updater_program.qrc)
set(marovane_updater_rcc ${CMAKE_CURRENT_BINARY_DIR}/qrc_updater_program.cpp)
file(GENERATE OUTPUT ${marovane_updater_qrc}
     CONTENT "<RCC><qresource prefix=\"/marovane\"><file alias=\"updater\">$<TARGET_FILE:marovane-updater></file></qresource></RCC>\n")
add_custom_command(OUTPUT ${marovane_updater_rcc}
                   COMMAND Qt6::rcc --name updater_program --output ${marovane_updater_rcc} ${marovane_updater_qrc}
                   DEPENDS marovane-updater ${marovane_updater_qrc}
                   COMMENT "Embedding the updater program")
set_source_files_properties(${marovane_updater_rcc} PROPERTIES SKIP_AUTOGEN ON)
target_sources(marovane_update PRIVATE ${marovane_updater_rcc})

# The client's desktop entry and icon; the programs and the protocol configuration are installed
# by their own folders.
install(FILES ${PROJECT_SOURCE_DIR}/resources/marovane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/marovane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
