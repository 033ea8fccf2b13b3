# zndownload: the worker's database preparation, posting and the newsgroup download.
zn_library(zndownload download.cpp)
target_link_libraries(zndownload PUBLIC znstore znposting znnntp)
