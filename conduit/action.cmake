# The HotSync action: the choice arithmetic (portable), the dialog and ConfigureConduit.
zn_library(znaction action.cpp)

if(ZN_WIN32)
  # The dialog code; its template and bitmap come from resources/action.rc, which is
  # linked into every module that shows the dialog (Zennet.dll, the dialog tests).
  add_library(znaction_win STATIC action_dialog_win.cpp)
  target_link_libraries(znaction_win PUBLIC znaction znappkit advapi32)
  set(ZN_ACTION_RC ${CMAKE_SOURCE_DIR}/resources/action.rc CACHE INTERNAL "")
  set_source_files_properties(${ZN_ACTION_RC} PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/action_resource.h;${CMAKE_SOURCE_DIR}/resources/action.bmp")

  target_sources(Zennet PRIVATE configure_conduit_win.cpp ${ZN_ACTION_RC})
  target_link_libraries(Zennet PRIVATE znaction_win)
endif()
