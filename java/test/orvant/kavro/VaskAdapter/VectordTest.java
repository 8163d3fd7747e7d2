package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class VectordTest {
    @Test
    void growsAndClears() {
        try (vectord v = new vectord()) {
            assertTrue(v.isEmpty());
            v.add(1.5);
            v.add(-2.5);
            assertEquals(2, v.size());
            assertFalse(v.isEmpty());
            v.set(0, 3.0);
            assertArrayEquals(new double[] {3.0, -2.5}, v.toArray());
            v.reserve(100);
            assertTrue(v.capacity() >= 100);
            v.reserve(1);  // never shrinks
            assertTrue(v.capacity() >= 100);
            v.clear();
            assertEquals(0, v.size());
            assertArrayEquals(new double[0], v.toArray());
        }
        try (vectord v = new vectord(3)) {
            assertArrayEquals(new double[] {0, 0, 0}, v.toArray());
        }
    }

    @ParameterizedTest
    @CsvSource({"-1", "3", "2147483647", "-2147483648"})
    void getAndSetOutsideTheVectorThrow(int i) {
        try (vectord v = new vectord(3)) {
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> v.get(i));
            assertEquals("vector index out of range", e.getMessage());
            e = assertThrows(IndexOutOfBoundsException.class, () -> v.set(i, 1.0));
            assertEquals("vector index out of range", e.getMessage());
            assertArrayEquals(new double[] {0, 0, 0}, v.toArray());
        }
    }

    @Test
    void negativeSizesAreRejected() {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> new vectord(-1));
        assertEquals("vector size is negative", e.getMessage());
        try (vectord v = new vectord()) {
            assertThrows(IllegalArgumentException.class, () -> v.reserve(-5));
        }
    }

    @Test
    void impossibleSizesRaiseOutOfMemoryError() {
        assertThrows(OutOfMemoryError.class, () -> new vectord(Long.MAX_VALUE));
        try (vectord v = new vectord()) {
            assertThrows(OutOfMemoryError.class, () -> v.reserve(Long.MAX_VALUE));
        }
    }

    @Test
    void copyToCopiesARange() {
        try (vectord v = new vectord()) {
            for (int k = 0; k < 5; ++k)
                v.add(k);
            double[] dst = {-1, -1, -1, -1};
            v.copyTo(1, dst, 1, 3);
            assertArrayEquals(new double[] {-1, 1, 2, 3}, dst);
            v.copyTo(5, dst, 4, 0);  // empty ranges at the very ends are fine
        }
    }

    @ParameterizedTest
    @CsvSource({
        // srcPos, dstPos, length (vector of 5 values, array of 4)
        "-1, 0, 1",
        "0, -1, 1",
        "0, 0, -1",
        "3, 0, 3",
        "0, 2, 3",
        "9223372036854775807, 0, 1",
        "0, 2147483647, 1",
    })
    void copyToOutsideEitherSideThrows(long srcPos, int dstPos, int length) {
        try (vectord v = new vectord(5)) {
            double[] dst = {-1, -1, -1, -1};
            assertThrows(IndexOutOfBoundsException.class, () -> v.copyTo(srcPos, dst, dstPos, length));
            assertArrayEquals(new double[] {-1, -1, -1, -1}, dst);
        }
    }

    @Test
    void copyToNullArrayThrows() {
        try (vectord v = new vectord(1)) {
            NullPointerException e = assertThrows(NullPointerException.class, () -> v.copyTo(0, null, 0, 1));
            assertEquals("destination array is null", e.getMessage());
        }
    }

    @Test
    void closedVectorRefusesUse() {
        vectord v = new vectord(2);
        v.close();
        assertThrows(IllegalStateException.class, v::size);
        assertThrows(IllegalStateException.class, v::toArray);
        v.close();
    }
}
