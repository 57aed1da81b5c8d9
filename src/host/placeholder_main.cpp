// Stands in for a host's sources while a checkout has none (keeps the build configurable).
int main() { return 1; }
