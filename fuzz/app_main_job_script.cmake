inkmoor_fuzzer(app_main_job_script LIBS app)
