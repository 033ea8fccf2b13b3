# znposting: the outgoing articles of ZNPosted and the article text posted for them.
zn_library(znposting outgoing.cpp posting.cpp)
