inkmoor_fuzzer(webshare_routes LIBS webshare)
