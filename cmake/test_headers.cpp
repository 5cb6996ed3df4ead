// The precompiled headers of the tests are made from this empty source (cmake/testing.cmake).
