# znposting: the outgoing articles of ZNPosted and their posting.
zn_library(znposting outgoing.cpp server_choice.cpp posting.cpp)
zn_link(znposting znnntp znconfig)
