// The one source of each target that builds a precompiled header (cmake/ZvPch.cmake).
