// QLBULL, the nightly bulletin generator.
int main() { return 0; }
