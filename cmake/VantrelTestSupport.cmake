# The tests' shared helpers (tests/<folder>/support/*.cpp) as one library, for the tests and the
# benchmarks alike; the helpers that need the window layer are a library of their own, so that
# everything below the windows builds and tests without Qt.
if(NOT TARGET vantrel_test_support)
  find_package(GTest REQUIRED)
  file(GLOB support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/support/*.cpp)
  set(window_support_sources ${PROJECT_SOURCE_DIR}/tests/framework_ui/support/LanguageProgramFolder.cpp)
  list(REMOVE_ITEM support_sources ${window_support_sources})
  add_library(vantrel_test_support STATIC ${support_sources})
  target_compile_options(vantrel_test_support PRIVATE ${VANTREL_WARNINGS})
  target_include_directories(vantrel_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  # The helpers that run the built server program.
  target_compile_definitions(vantrel_test_support PUBLIC VANTREL_EXE="$<TARGET_FILE:Vantrel>")
  target_link_libraries(vantrel_test_support PUBLIC vantrel_billing GTest::gtest GTest::gmock)
  if(VANTREL_GUI)
    add_library(vantrel_test_support_ui STATIC ${window_support_sources})
    target_compile_options(vantrel_test_support_ui PRIVATE ${VANTREL_WARNINGS})
    target_link_libraries(vantrel_test_support_ui PUBLIC vantrel_test_support vantrel_framework_ui)
  endif()
endif()
