# znstore: the list files (sortlst.dat, zensetlst.dat, syncf.dat), subject threads and the
# handheld databases ZNMain, ZNNumbers, ZNInfo and ZNSecondary.
zn_library(znstore list_format.cpp list_files.cpp grouping.cpp handheld_records.cpp
  handheld_db.cpp)
target_link_libraries(znstore PUBLIC znnntp)
