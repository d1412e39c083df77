// The unit that builds the shared precompiled headers (see wemb_precompiled in Wemb.cmake).
