inkmoor_fuzzer(panels_deck_build LIBS panels)
