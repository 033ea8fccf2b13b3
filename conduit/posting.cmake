# znposting: the outgoing articles of ZNPosted and their posting.
zn_library(znposting outgoing.cpp server_choice.cpp posting.cpp)
# A reply finds its References in sortlst.dat, whose format znstore owns.
target_link_libraries(znposting PUBLIC znstore znnntp znconfig)
