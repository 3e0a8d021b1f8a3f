# cmake -DDIR=<dir> -P fresh_dir.cmake: makes DIR an empty directory.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
