inkmoor_fuzzer(community_lists LIBS community)
