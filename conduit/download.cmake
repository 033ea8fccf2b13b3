# zndownload: the worker's database preparation, posting and the newsgroup download.
zn_library(zndownload download.cpp)
zn_link(zndownload znstore znposting znnntp)
