inkmoor_fuzzer(util_html_text LIBS util)
