// The remittance windows share this library; each window has its own file.
