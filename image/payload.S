/* Embeds payload.bin, an xz stream and its size word. Assembled anew for each image. */

	.section .payload, "a"
	.global	payload_start, payload_end, payload_size_word
payload_start:
	.incbin	"payload.bin"
payload_end:

	.set	payload_size_word, payload_end - 4
