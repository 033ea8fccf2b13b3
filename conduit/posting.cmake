# znposting: the outgoing articles of ZNPosted and their posting.
zn_library(znposting outgoing.cpp server_choice.cpp posting.cpp)
target_link_libraries(znposting PUBLIC znnntp znconfig)
