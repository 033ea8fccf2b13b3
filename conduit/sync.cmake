# znsync: OpenConduit's course and the SyncWorker thread (portable), with the real steps
# in sync_steps.cpp and the news client's failures as log lines in news_events.cpp; and,
# in the Win32 build, Zennet.dll itself.
zn_library(znsync sync.cpp sync_context.cpp sync_steps.cpp news_events.cpp)
target_link_libraries(znsync PUBLIC znconfig znstore zndownload znposting znnntp)

if(ZN_WIN32)
  # The progress window; its template comes from resources/conduit/progress.rc, linked into every
  # module that shows it (Zennet.dll, the window tests).
  add_library(znprogress_win STATIC progress_dialog_win.cpp)
  target_link_libraries(znprogress_win PUBLIC znbase znappkit comctl32)
  set(ZN_CONDUIT_RC ${CMAKE_SOURCE_DIR}/resources/conduit/progress.rc CACHE INTERNAL "")
  set_source_files_properties(${ZN_CONDUIT_RC} PROPERTIES
    OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/conduit/progress_ids.h)

  # Zennet.dll, the conduit.
  zn_dll(Zennet exports_win.cpp ${ZN_CONDUIT_RC} DEF ${CMAKE_CURRENT_SOURCE_DIR}/zennet.def)
  target_link_libraries(Zennet PRIVATE znsync znprogress_win znservices_win)
endif()
