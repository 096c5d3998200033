// OxSet's entry point (placeholder until the compiler lands).
int main() { return 0; }
