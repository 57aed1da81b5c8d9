// Stands in for the shared host sources while a checkout has none.
