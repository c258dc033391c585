inkmoor_fuzzer(community_coops LIBS community)
