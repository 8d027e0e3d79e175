# `cmake --install` puts the engine's libraries, its headers and a CMake package under the
# prefix, so that a game of one's own builds with
#     find_package(qen REQUIRED)
#     target_link_libraries(mygame PRIVATE qen::qen)
# The headers keep the paths the sources include them by ("src/engine/game.h",
# "objectdb/tulve.h"), under include/qen.
include(CMakePackageConfigHelpers)

set(QEN_INSTALLED_LIBRARIES tulve qen_file qen_memory qen_socket qen_wire qen_platform qen_core qen_window qen_world qen_render
                            qen_model qen_audio qen_net qen_input qen)
install(TARGETS ${QEN_INSTALLED_LIBRARIES} EXPORT qenTargets ARCHIVE DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/objectdb/ DESTINATION include/qen/objectdb FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION include/qen/src FILES_MATCHING PATTERN "*.h")
install(EXPORT qenTargets NAMESPACE qen:: DESTINATION lib/cmake/qen)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qenConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qenConfig.cmake INSTALL_DESTINATION lib/cmake/qen)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qenConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qenConfig.cmake ${PROJECT_BINARY_DIR}/qenConfigVersion.cmake
        DESTINATION lib/cmake/qen)
