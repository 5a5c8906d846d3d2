/* The shared library is linked from the static core; this translation unit
   only gives the target a source of its own. */
