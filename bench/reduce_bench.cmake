# reduce_bench calls libimagequant itself, with its defaults, beside the reduction of the codec.
target_link_libraries(reduce_bench PRIVATE ${ZAPIC_IMAGEQUANT_LIBRARY})
