# znsync: OpenConduit's course and the SyncWorker thread (portable), with the real steps
# in sync_steps.cpp; and, in the Win32 build, Zennet.dll itself.
zn_library(znsync sync.cpp sync_context.cpp sync_steps.cpp)
foreach(dep znconfig znstore zndownload znposting znnntp)
  if(TARGET ${dep})
    zn_link(znsync ${dep})
  endif()
endforeach()

if(ZN_WIN32)
  # The progress window; its template comes from resources/zennet.rc, linked into every
  # module that shows it (Zennet.dll, the window tests).
  add_library(znprogress_win STATIC progress_dialog_win.cpp)
  target_link_libraries(znprogress_win PUBLIC znbase znappkit comctl32)
  set(ZN_CONDUIT_RC ${CMAKE_SOURCE_DIR}/resources/zennet.rc CACHE INTERNAL "")
  set_source_files_properties(${ZN_CONDUIT_RC} PROPERTIES
    OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/resource.h)

  # Zennet.dll, the conduit. It links once every module it calls is there.
  set(zn_conduit_sources
    ${CMAKE_SOURCE_DIR}/conduit/userconfig/config_file.cpp
    ${CMAKE_SOURCE_DIR}/conduit/handheld_db.cpp
    ${CMAKE_SOURCE_DIR}/conduit/list_files.cpp
    ${CMAKE_SOURCE_DIR}/conduit/download.cpp
    ${CMAKE_SOURCE_DIR}/nntp/connection.cpp
    ${CMAKE_SOURCE_DIR}/nntp/socket_win.cpp
    ${CMAKE_SOURCE_DIR}/conduit/hotsync/services_win.cpp)
  set(zn_conduit_complete ON)
  foreach(f ${zn_conduit_sources})
    if(NOT EXISTS ${f})
      set(zn_conduit_complete OFF)
    endif()
  endforeach()
  if(zn_conduit_complete)
    add_library(Zennet SHARED exports_win.cpp ${ZN_CONDUIT_RC}
      ${CMAKE_CURRENT_SOURCE_DIR}/zennet.def)
    # Exactly Zennet.dll, beside HotSync.exe and the stand-in libraries.
    set_target_properties(Zennet PROPERTIES PREFIX "" OUTPUT_NAME Zennet
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    target_link_libraries(Zennet PRIVATE znsync znprogress_win znservices_win)
  endif()
endif()
