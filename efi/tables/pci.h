#pragma once

// Keeps devices behind PCI bridges from starting DMA once boot services end: disconnects their
// drivers, then takes bus mastering from the bridges. A device that will not comply is skipped.
void quiesce_pci_bridges();
