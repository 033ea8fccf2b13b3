# The HotSync action: the choice arithmetic (portable), the dialog and ConfigureConduit.
zn_library(znaction action.cpp)

if(ZN_WIN32)
  # The dialog code; its template and bitmap come from resources/conduit/action.rc, which is
  # linked into every module that shows the dialog (Zennet.dll, the dialog tests).
  add_library(znaction_win STATIC action_dialog_win.cpp)
  target_link_libraries(znaction_win PUBLIC znaction znappkit advapi32)
  set(ZN_ACTION_RC ${CMAKE_SOURCE_DIR}/resources/conduit/action.rc CACHE INTERNAL "")
  set_source_files_properties(${ZN_ACTION_RC} PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/conduit/action_ids.h;${CMAKE_SOURCE_DIR}/resources/conduit/action.bmp")

  target_sources(Zennet PRIVATE configure_conduit_win.cpp ${ZN_ACTION_RC})
  target_link_libraries(Zennet PRIVATE znaction_win)
endif()
